// first_step_check.h --- "--check-first-step": the installed GUI's own check that it starts and gets through the
// wizard's first step on disk 0, for package checks on machines without a user at the screen.
#pragma once

namespace sm::ui {
class MainWizardDialog;
}

namespace sm::app {

// Chooses Disk0 and the Quick mode in the shown `window`, presses Next, and waits (running the event loop) until
// the partition step is shown. Prints the disk and the partitions listed to stdout. Returns the program's exit
// status: 0 when the partition step was reached, 1 otherwise (the reason on stderr).
int CheckFirstStep(ui::MainWizardDialog& window);

}  // namespace sm::app
