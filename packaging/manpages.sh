#!/usr/bin/env bash
# Writes the manual pages zvtool(1) and zv(1) into OUT_DIR, gzipped. The
# page of zvtool is made from the tool's own help (its list of commands and
# each command's --help), so it says what the tool that is packaged says.
# Usage: manpages.sh ZVTOOL VERSION OUT_DIR
set -euo pipefail
TOOL=$1
VERSION=$2
OUT=$3
mkdir -p "$OUT"
export LC_ALL=C.UTF-8

# Text as roff shows it: backslashes, minus signs, and no line taken for a
# request because it starts with a dot or a quote.
esc() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

overview=$("$TOOL" --help)
# "  db backup      резервная копия ..." under "Команды:"
commands=$(printf '%s\n' "$overview" | sed -n '/^Команды:$/,/^$/{s/^  \([^ ]\+\( [a-z][^ ]*\)\?\)  .*/\1/p}')
[ -n "$commands" ] || { echo "manpages.sh: no commands in the help of $TOOL" >&2; exit 1; }
# The lines between the usage line and the list of commands.
about=$(printf '%s\n' "$overview" | sed -n '2,/^$/p' | sed '/^$/d')

{
  echo ".TH ZVTOOL 1 \"\" \"zvtool $VERSION\" \"ZV\""
  echo ".SH ИМЯ"
  echo "zvtool \\- рабочее место ZV в командной строке"
  echo ".SH СИНТАКСИС"
  echo ".B zvtool"
  echo ".I КОМАНДА"
  echo "[\\fIпараметры\\fR] [\\fB\\-\\-\\fR] [\\fIаргументы\\fR]"
  echo ".br"
  echo ".B zvtool"
  echo ".I КОМАНДА"
  echo ".B \\-\\-help"
  echo ".br"
  echo ".B zvtool \\-\\-version"
  echo ".SH ОПИСАНИЕ"
  printf '%s\n' "$about" | esc
  echo ".PP"
  echo "Параметр задаётся как \\fB\\-\\-имя значение\\fR или \\fB\\-\\-имя=значение\\fR."
  echo "Всё после \\fB\\-\\-\\fR \\(em аргументы, даже если начинается с \\(Fo\\-\\(Fc."
  echo "Ход долгой работы печатается в стандартный поток ошибок."
  echo ".SH КОМАНДЫ"
  while IFS= read -r name; do
    # shellcheck disable=SC2086
    help=$("$TOOL" $name --help)
    echo ".SS \"$name\""
    echo ".nf"
    printf '%s\n' "$help" | esc
    echo ".fi"
  done <<<"$commands"
  echo ".SH КОДЫ ВЫХОДА"
  echo ".TP"
  echo ".B 0"
  echo "работа выполнена"
  echo ".TP"
  echo ".B 1"
  echo "работа не выполнена (сообщение называет файл или объект), проверка нашла"
  echo "повреждения, или вывод не удалось записать"
  echo ".TP"
  echo ".B 2"
  echo "неверный или недостающий параметр (сообщение называет его)"
  echo ".SH ФАЙЛЫ"
  echo ".TP"
  echo ".I /etc/zv/site.ini"
  echo "каталог площадки (\\fB[Site] Dir=\\fR, по умолчанию \\fI/var/lib/zv\\fR): в нём"
  echo "\\fIbelvor.ini\\fR, \\fIaliases.ini\\fR, база данных \\fIdb/zv.db\\fR и резервные копии \\fIbackup/\\fR"
  echo ".SH СМ. ТАКЖЕ"
  echo ".BR zv (1),"
  echo ".I /usr/share/doc/zv/administrator.md"
} >"$OUT/zvtool.1"

{
  echo ".TH ZV 1 \"\" \"zv $VERSION\" \"ZV\""
  echo ".SH ИМЯ"
  echo "zv \\- рабочее место оператора весов для поосного взвешивания транспортных средств"
  echo ".SH СИНТАКСИС"
  echo ".B zv"
  echo ".SH ОПИСАНИЕ"
  echo "Принимает вес от весового индикатора через последовательный порт, взвешивает"
  echo "транспортные средства по осям (статически, в движении, автоматически), ведёт"
  echo "журнал взвешиваний, грузовые документы и накладные, справочники и пользователей."
  echo "На машине работает одна копия программы. Работа в командной строке \\(em \\fBzvtool\\fR(1)."
  echo ".PP"
  echo "Оператор должен входить в группы \\fBzv\\fR (база данных) и \\fBdialout\\fR"
  echo "(порт индикатора)."
  echo ".SH ФАЙЛЫ"
  echo ".TP"
  echo ".I /etc/zv/site.ini"
  echo "каталог площадки (\\fB[Site] Dir=\\fR, по умолчанию \\fI/var/lib/zv\\fR)"
  echo ".TP"
  echo ".I /var/lib/zv/belvor.ini"
  echo "настройки рабочего места (Windows\\-1251)"
  echo ".TP"
  echo ".I /var/lib/zv/db/zv.db"
  echo "база данных"
  echo ".TP"
  echo ".I /var/lib/zv/backup/"
  echo "резервные копии базы данных (\\fBzv\\-backup.timer\\fR делает их каждый вечер)"
  echo ".SH СМ. ТАКЖЕ"
  echo ".BR zvtool (1),"
  echo ".I /usr/share/doc/zv/administrator.md,"
  echo ".I /usr/share/doc/zv/operator.md"
} >"$OUT/zv.1"

gzip -9nf "$OUT/zvtool.1" "$OUT/zv.1"
