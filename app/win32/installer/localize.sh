#!/usr/bin/env bash
# Gives the package wixl built (vestrel.wxs) its Russian and English as far as a package can carry
# them; wixl writes none of this. A package keeps all its strings in one code page: 1251, which
# holds both languages. Its language is Russian, the programs' own (ProductLanguage and the
# summary's Template), so that the installer's own messages are Russian where Windows has them.
# Its one text a user can meet, the message that a newer Vestrel is installed, is in both
# languages. The Start-menu shortcuts take their names and descriptions from strings 1 and 2 of
# the programs they start (cmake/windows-program.cmake), which Windows shows in the user's
# language; the table's own texts are the English ones, for Windows Installer before 4.0.
# Usage: localize.sh <package.msi>
set -euo pipefail
msi=$1
here=$(dirname "$0")
# Windows Installer's own language number for Russian, and the summary's platform.
language=1049 platform=x64
newer='Уже установлена более новая версия Vestrel. A newer version of Vestrel is already installed.'

# libmsi converts the strings to the database's code page; with it unset, to the build machine's,
# which may hold no Cyrillic.
summary=$(msiinfo suminfo "$msi")
field() { sed -n "s/^$1: //p" <<<"$summary"; }
msibuild "$msi" -i "$here/_ForceCodepage.idt" \
    -q "UPDATE \`Property\` SET \`Value\`='$language' WHERE \`Property\`='ProductLanguage'" \
    -q "UPDATE \`LaunchCondition\` SET \`Description\`='$newer' WHERE \`Condition\`='NOT WIX_DOWNGRADE_DETECTED'" \
    -q "UPDATE \`Shortcut\` SET \`DisplayResourceDLL\`='[#VestrelExe]', \`DisplayResourceId\`=1, \`DescriptionResourceDLL\`='[#VestrelExe]', \`DescriptionResourceId\`=2 WHERE \`Shortcut\`='VestrelShortcut'" \
    -q "UPDATE \`Shortcut\` SET \`DisplayResourceDLL\`='[#VestrelReportWExe]', \`DisplayResourceId\`=1, \`DescriptionResourceDLL\`='[#VestrelReportWExe]', \`DescriptionResourceId\`=2 WHERE \`Shortcut\`='VestrelReportShortcut'" \
    -s "$(field Subject)" "$(field Author)" "$platform;$language"

# An UPDATE that finds no row changes nothing and says nothing: read each change back.
table() { msiinfo export "$msi" "$1" | tr -d '\r'; }
fail() { echo "localize.sh: $msi: $*" >&2; exit 1; }
[[ $(table _ForceCodepage | sed -n 3p) == $'1251\t_ForceCodepage' ]] || fail "code page not 1251"
grep -qx $'ProductLanguage\t'$language <<<"$(table Property)" || fail "ProductLanguage not $language"
grep -qxF $'NOT WIX_DOWNGRADE_DETECTED\t'"$newer" <<<"$(table LaunchCondition)" ||
    fail "no message for a newer version installed"
for row in VestrelShortcut:VestrelExe VestrelReportShortcut:VestrelReportWExe; do
    awk -F'\t' -v s="${row%:*}" -v f="[#${row#*:}]" \
        '$1 == s && $13 == f && $14 == 1 && $15 == f && $16 == 2 {found = 1} END {exit !found}' \
        <<<"$(table Shortcut)" || fail "the shortcut ${row%:*} names no strings of ${row#*:}"
done
[[ $(msiinfo suminfo "$msi" | sed -n 's/^Template: //p') == "$platform;$language" ]] ||
    fail "Template not $platform;$language"
