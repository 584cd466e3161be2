// art.cpp --- simple, clean pictures drawn with QPainter so the program ships no binary art.
#include "widgets/art.h"

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace sm::widgets {
namespace {

const QColor kInk(0x2b, 0x3a, 0x55);
const QColor kFolder(0xf2, 0xc1, 0x4e);
const QColor kFolderDark(0xc9, 0x95, 0x1e);
const QColor kPaper(0xfa, 0xfa, 0xfa);
const QColor kAccent(0x2f, 0x7d, 0xd1);

// A QPixmap's pixels start undefined, so it is filled transparent first; whatever a drawing leaves
// unpainted shows the background.
QPixmap Blank(int w, int h) {
  QPixmap p(w, h);
  p.fill(Qt::transparent);
  return p;
}

// Shapes use a 16-unit grid. The .5 coordinates put one-unit pen lines on pixel centres, so
// antialiasing keeps them sharp. The tab is drawn before the body so the body overlaps its lower
// half.
void DrawFolder(QPainter& g) {
  g.setPen(kFolderDark);
  g.setBrush(kFolderDark);
  g.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
  g.setBrush(kFolder);
  g.drawRoundedRect(QRectF(1.5, 5.5, 13, 9), 1.5, 1.5);
}

// The outline cuts off the top right corner; the two lines after it draw the fold's edges. The
// loop draws text lines at y 7, 9 and 11.
void DrawFile(QPainter& g) {
  QPainterPath page;
  page.moveTo(3.5, 1.5);
  page.lineTo(10.5, 1.5);
  page.lineTo(13.5, 4.5);
  page.lineTo(13.5, 14.5);
  page.lineTo(3.5, 14.5);
  page.closeSubpath();
  g.setPen(kInk);
  g.setBrush(kPaper);
  g.drawPath(page);
  g.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 4.5));
  g.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
  g.setPen(QColor(0x9a, 0xa5, 0xb8));
  for (int y = 7; y <= 12; y += 2) g.drawLine(5, y, 11, y);
}

// The gradient runs down from y 3 to 13, spanning the body from 4.5 to 12.5. The small ellipse
// sits at the lower right without an outline.
void DrawDisk(QPainter& g) {
  g.setPen(kInk);
  QLinearGradient shade(0, 3, 0, 13);
  shade.setColorAt(0, QColor(0xd8, 0xdd, 0xe6));
  shade.setColorAt(1, QColor(0x96, 0xa0, 0xb0));
  g.setBrush(shade);
  g.drawRoundedRect(QRectF(1.5, 4.5, 13, 8), 2, 2);
  g.setBrush(QColor(0x3c, 0xc4, 0x5a));
  g.setPen(Qt::NoPen);
  g.drawEllipse(QRectF(11, 9, 2, 2));
}

void DrawComputer(QPainter& g) {
  g.setPen(kInk);
  g.setBrush(QColor(0xcf, 0xe3, 0xf7));
  g.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1.5, 1.5);
  g.setBrush(kInk);
  g.drawRect(QRectF(5.5, 12.5, 5, 1.5));
}

}  // namespace

// Any index other than 1, 19 or 10 returns the transparent blank.
QPixmap ListImage(int index) {
  QPixmap p = Blank(16, 16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  if (index == 1)
    DrawFolder(g);
  else if (index == 19)
    DrawFile(g);
  else if (index == 10)
    DrawDisk(g);
  return p;
}

// Every index but 2 gets the folder.
QPixmap TreeImage(int index) {
  QPixmap p = Blank(16, 16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  if (index == 2)
    DrawComputer(g);
  else
    DrawFolder(g);
  return p;
}

// A theme icon is preferred; the drawn picture is only the fallback QIcon::fromTheme returns when
// the theme lacks the name.
QIcon TreeIcon(TreeIconKind kind) {
  switch (kind) {
    case TreeIconKind::Computer:
      return QIcon::fromTheme("computer", QIcon(TreeImage(2)));
    case TreeIconKind::Disk:
    case TreeIconKind::Partition: {
      QPixmap p = Blank(16, 16);
      QPainter g(&p);
      g.setRenderHint(QPainter::Antialiasing);
      DrawDisk(g);
      // Painting is ended before the pixmap is handed to QIcon.
      g.end();
      const QIcon disk = QIcon::fromTheme("drive-harddisk", QIcon(p));
      // Few themes draw a partition of its own; those that do name it so.
      return kind == TreeIconKind::Partition ? QIcon::fromTheme("drive-partition", disk) : disk;
    }
    case TreeIconKind::Folder:
      break;
  }
  return QIcon::fromTheme("folder", QIcon(TreeImage(1)));
}

// The 32 × 32 pixmap is drawn with the same 16-unit shapes scaled by 2. The 1.2 pen width is in
// those units, so about 2.4 pixels. Unknown resource numbers get the plain file picture.
QIcon ResourceIcon(int resource) {
  QPixmap p = Blank(32, 32);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.scale(2, 2);
  QPen pen(kInk, 1.2);
  g.setPen(pen);
  switch (resource) {
    case 128:  // window: a disk with a rescue ring
      DrawDisk(g);
      g.setPen(QPen(kAccent, 1.5));
      g.setBrush(Qt::NoBrush);
      g.drawEllipse(QRectF(3, 1, 10, 10));
      break;
    case 141:  // help
      g.setBrush(kAccent);
      g.setPen(Qt::NoPen);
      g.drawEllipse(QRectF(1, 1, 14, 14));
      g.setPen(Qt::white);
      g.setFont(QFont("DejaVu Sans", 9, QFont::Bold));
      g.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, "?");
      break;
    case 143:  // save data: a folder with a down arrow
      DrawFolder(g);
      g.setPen(QPen(kAccent, 2));
      g.drawLine(QPointF(8, 1), QPointF(8, 11));
      g.drawLine(QPointF(4.5, 7.5), QPointF(8, 11));
      g.drawLine(QPointF(11.5, 7.5), QPointF(8, 11));
      break;
    case 146:  // exit: a door and an arrow
      g.setBrush(kPaper);
      g.drawRect(QRectF(2.5, 1.5, 7, 13));
      g.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 2));
      g.drawLine(QPointF(7, 8), QPointF(14.5, 8));
      g.drawLine(QPointF(11.5, 5), QPointF(14.5, 8));
      g.drawLine(QPointF(11.5, 11), QPointF(14.5, 8));
      break;
    // Both share the page and the arrow's shaft from y 6 to 13. Only the colour and the end
    // carrying the head differ: y 6 (up) for 147 and y 13 (down) for 178.
    case 147:  // load log: a page with an up arrow
    case 178:  // save log: a page with a down arrow
      DrawFile(g);
      g.setPen(QPen(resource == 147 ? QColor(0x27, 0xae, 0x60) : kAccent, 2));
      g.drawLine(QPointF(8.5, 6), QPointF(8.5, 13));
      if (resource == 147) {
        g.drawLine(QPointF(6, 8.5), QPointF(8.5, 6));
        g.drawLine(QPointF(11, 8.5), QPointF(8.5, 6));
      } else {
        g.drawLine(QPointF(6, 10.5), QPointF(8.5, 13));
        g.drawLine(QPointF(11, 10.5), QPointF(8.5, 13));
      }
      break;
    default: DrawFile(g); break;
  }
  return QIcon(p);
}

// The name is matched case-insensitively. An unknown name returns a null pixmap. The loop does not
// stop at a match, so a later entry with the same name would win.
QPixmap BannerPicture(const QString& fileName) {
  struct Banner {
    const char* file;
    const char* step;
    const char* title;
  };
  static const Banner kBanners[] = {
      {"Step1.bmp", "Step 1", "Select a disk"},          {"Step2.bmp", "Step 1", "Disk selected"},
      {"Step3.bmp", "Step 1", "Choose a recovery mode"},  {"Step4.bmp", "Step 2", "Select a partition"},
      {"help4.bmp", "Step 2", "Partitions"},              {"help5.bmp", "Step 2", "Partitions found"},
      {"mount5.bmp", "Step 2", "Analysing the partition"}, {"mount6.bmp", "Step 2", "Analysing (advanced)"},
      {"step6_1.bmp", "Step 3", "Choose files to save"},  {"step7.bmp", "Step 3", "Choose files to save"},
      {"Step4_1.bmp", "Step 2", "Raw recovery"},
  };
  const Banner* banner = nullptr;
  for (const auto& b : kBanners)
    if (fileName.compare(QString::fromLatin1(b.file), Qt::CaseInsensitive) == 0) banner = &b;
  if (!banner) return {};
  // No fill is needed here: the gradient below covers the whole 230 × 90 rectangle.
  QPixmap p(230, 90);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 230, 90);
  sky.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
  sky.setColorAt(1, QColor(0x4f, 0x9d, 0xe0));
  g.fillRect(p.rect(), sky);
  g.setPen(QColor(255, 255, 255, 200));
  g.setFont(QFont("DejaVu Sans", 10, QFont::Bold));
  // The step goes in the upper band. The title goes in the 40-high box below it, with word wrap so
  // a long title takes two lines.
  g.drawText(QRect(12, 10, 210, 22), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(banner->step));
  g.setPen(Qt::white);
  g.setFont(QFont("DejaVu Sans", 13, QFont::Bold));
  g.drawText(QRect(12, 36, 210, 40), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
             QString::fromLatin1(banner->title));
  return p;
}

// The result of mkpath is not checked; a folder that cannot be made shows up as failed saves.
bool WriteBanners(const QString& folder) {
  QDir().mkpath(folder);
  bool ok = true;
  // Every name here has an entry in kBanners, so each picture drawn is a real banner.
  for (const char* file : {"Step1.bmp", "Step2.bmp", "Step3.bmp", "Step4.bmp", "help4.bmp", "help5.bmp",
                           "mount5.bmp", "mount6.bmp", "step6_1.bmp", "step7.bmp", "Step4_1.bmp"})
    ok = BannerPicture(QString::fromLatin1(file)).save(folder + "/" + file, "BMP") && ok;
  return ok;
}

}  // namespace sm::widgets
