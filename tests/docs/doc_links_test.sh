#!/usr/bin/env bash
# Every relative link of README.md and docs/*.md leads to a file or folder that exists and, when
# it names a heading (`page.md#heading`, or `#heading` on the same page), to a heading of that
# page, by the anchors that GitHub gives headings: lower case, punctuation dropped, spaces as
# hyphens, a repeated heading numbered -1, -2, ... Links inside code are no links.
#   tests/docs/doc_links_test.sh SOURCE_DIR
set -uo pipefail
root=${1:?usage: doc_links_test.sh SOURCE_DIR}
cd "$root" || exit 1

# The prose of a Markdown file, one paragraph a line, without fenced blocks and code spans.
prose() {
  awk '
    /^[ \t]*```/ { fenced = !fenced; next }
    fenced { next }
    /^[ \t]*$/ { if (text != "") print text; text = ""; next }
    { text = text " " $0 }
    END { if (text != "") print text }' "$1" | sed 's/`[^`]*`//g'
}

# The anchors of the headings of a Markdown file, one a line.
anchors() {
  awk '
    /^[ \t]*```/ { fenced = !fenced; next }
    fenced || !/^#+ / { next }
    {
      heading = $0
      sub(/^#+ +/, "", heading)
      heading = tolower(heading)
      gsub(/[^a-z0-9 _-]/, "", heading)
      gsub(/ /, "-", heading)
      print seen[heading]++ ? heading "-" seen[heading] - 1 : heading
    }' "$1"
}

# Whether page $1 has a heading with anchor $2; each page's anchors are read once.
declare -A known
headings() {
  [ -n "${known[$1]+set}" ] || known[$1]=$(anchors "$1")
  grep -qxF -- "$2" <<< "${known[$1]}"
}

failures=0
links=0
for page in README.md docs/*.md; do
  folder=$(dirname "$page")
  while read -r target; do
    case $target in http://* | https://* | mailto:*) continue ;; esac
    links=$((links + 1))
    path=${target%%#*}
    anchor=
    [ "$path" != "$target" ] && anchor=${target#*#}
    file=$page
    [ -n "$path" ] && file=$folder/$path
    if [ ! -e "$file" ]; then
      echo "$page: ($target): no file $file"
      failures=$((failures + 1))
    elif [ -n "$anchor" ] && ! headings "$file" "$anchor"; then
      echo "$page: ($target): $file has no heading #$anchor"
      failures=$((failures + 1))
    fi
  done < <(prose "$page" | grep -o '\]([^)]*)' | sed 's/^](//; s/)$//')
done
echo "$links relative links checked, $failures broken"
[ "$failures" = 0 ]
