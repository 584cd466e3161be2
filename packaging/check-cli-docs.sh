#!/usr/bin/env bash
# check-cli-docs.sh CLI SOURCE_DIR --- the manual page and the bash completion name every command and option
# that `salvagemeister-cli --help` lists, so that neither falls behind the program.
set -euo pipefail
cli=$1
packaging=$2/packaging
help=$("$cli" --help)
# The man page source writes '-' as '\-'.
man=$(sed 's/\\-/-/g' "$packaging/salvagemeister-cli.1")
completion=$(cat "$packaging/salvagemeister-cli.bash-completion")
failed=0
options=$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
commands=$(sed -n '/^Commands:/,/^Exit status/p' <<<"$help" | grep -oE '^  [a-z][a-z-]*' | tr -d ' ')
[ -n "$options" ] && [ -n "$commands" ] || { echo "no options or commands found in --help"; exit 1; }
for word in $options $commands; do
  grep -qE -- "(^|[^a-z-])${word}([^a-z-]|$)" <<<"$man" || { echo "man page lacks $word"; failed=1; }
  grep -qE -- "(^|[^a-z-])${word}([^a-z-]|$)" <<<"$completion" || { echo "completion lacks $word"; failed=1; }
done
# Every exit status --help names is explained in the man page's EXIT STATUS section.
statuses=$(sed -n '/^Exit status/,$p' <<<"$help" | grep -oE '\b[0-9]+\b' | sort -u)
exit_section=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' <<<"$man")
for status in $statuses 130; do
  grep -qx "\.B $status" <<<"$exit_section" || { echo "man page's EXIT STATUS lacks $status"; failed=1; }
done
exit $failed
