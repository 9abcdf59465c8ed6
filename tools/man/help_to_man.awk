# Formats orbelin-gate's --help into a manual page (man(7) macros).
#   awk -v version="orbelin-gate 1.0.0" -f help_to_man.awk HELP.txt
# The help is read as blocks separated by blank lines: the usage lines give
# SYNOPSIS; the first text block DESCRIPTION (and, by its first sentence,
# NAME); blocks of terms at the margin with their descriptions beside or below
# them give OPTIONS (terms starting with --) and ARGUMENTS (terms in capitals);
# a block headed "title:" gives a section of that title; any other block of
# prose, a paragraph of the section it follows. Descriptions keep
# their line breaks and indentation, as the help lays out nested lists.

function esc(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  if (s ~ /^[.']/) s = "\\&" s
  return s
}

function indent_of(s) {
  match(s, /^ */)
  return RLENGTH
}

function no_fill(from, to, strip,    i, line) {
  print ".nf"
  for (i = from; i <= to; i++) {
    line = lines[i]
    line = substr(line, (indent_of(line) < strip ? indent_of(line) : strip) + 1)
    print (line == "" ? "" : esc(line))
  }
  print ".fi"
}

function term(s,    space) {
  sub(/ +$/, "", s)
  space = index(s, " ")
  if (space == 0) return "\\fB" esc(s) "\\fR"
  return "\\fB" esc(substr(s, 1, space - 1)) "\\fR \\fI" esc(substr(s, space + 1)) "\\fR"
}

function section(title) {
  if (title != current) print ".SH " title
  current = title
}

function synopsis(from, to,    i) {
  section("SYNOPSIS")
  print ".nf"
  for (i = from; i <= to; i++) print esc(substr(lines[i], 8))
  print ".fi"
}

# NAME: the description's first sentence, as a phrase.
function name_line(from,    i, first) {
  first = ""
  for (i = from; lines[i] != "" && lines[i] !~ /^ /; i++) first = first (first == "" ? "" : " ") lines[i]
  sub(/[.:].*$/, "", first)
  print ".SH NAME"
  print esc(name) " \\- " esc(tolower(substr(first, 1, 1)) substr(first, 2))
}

function description(from, to) {
  section("DESCRIPTION")
  description_text(from, to)
}

# Lines at the margin as text, indented ones as they are laid out.
function description_text(from, to,    i, j) {
  for (i = from; i <= to; i = j) {
    for (j = i; j <= to && (lines[j] ~ /^ /) == (lines[i] ~ /^ /); j++) {}
    if (lines[i] ~ /^ /) no_fill(i, j - 1, 0)
    else for (; i < j; i++) print esc(lines[i])
  }
}

# Terms at the margin, each with its description beside it or below it. The
# block's description column is the nearest one to the margin that follows
# two spaces; a term that reaches that column has its description below.
function definitions(title, from, to,    i, j, column) {
  section(title)
  column = 0
  for (i = from; i <= to; i++)
    if (lines[i] !~ /^ / && match(lines[i], /[^ ]  +[^ ]/) && (!column || RSTART + RLENGTH - 2 < column))
      column = RSTART + RLENGTH - 2
  for (i = from; i <= to; i = j) {
    for (j = i + 1; j <= to && lines[j] ~ /^ /; j++) {}
    print ".TP"
    if (column && length(lines[i]) > column && substr(lines[i], column, 1) == " ") {
      print term(substr(lines[i], 1, column - 1))
      lines[i] = sprintf("%" column "s", "") substr(lines[i], column + 1)
      no_fill(i, j - 1, column)
    } else {
      print term(lines[i])
      if (j > i + 1) no_fill(i + 1, j - 1, indent_of(lines[i + 1]))
    }
  }
}

function block(from, to,    title) {
  if (lines[from] ~ /^usage: /) synopsis(from, to)
  else if (!described) { description(from, to); described = 1 }
  else if (lines[from] ~ /^--/) definitions("OPTIONS", from, to)
  else if (lines[from] ~ /^[A-Z][A-Z_]*  /) definitions("ARGUMENTS", from, to)
  else if (lines[from] ~ /^[a-z][a-z ]*:$/) {
    title = toupper(substr(lines[from], 1, length(lines[from]) - 1))
    section(title)
    no_fill(from + 1, to, indent_of(lines[from + 1]))
  } else if (lines[from] !~ /^ /) {
    # Prose between the lists: a paragraph of the section it stands in.
    print ".PP"
    description_text(from, to)
  } else {
    print "help_to_man: a block of the help of no known kind: " lines[from] > "/dev/stderr"
    failed = 1
    exit 1
  }
}

{ lines[NR] = $0 }

END {
  if (failed) exit 1
  name = version
  sub(/ .*/, "", name)
  print ".TH " toupper(name) " 1 \"\" \"" version "\" \"User Commands\""
  print ".nh"
  print ".ad l"
  blocks = 0
  for (i = 1; i <= NR + 1; i++) {
    if (i <= NR && lines[i] != "") { if (!(blocks in starts)) starts[blocks] = i; continue }
    if (blocks in starts) ends[blocks++] = i - 1
  }
  for (b = 0; b < blocks && lines[starts[b]] ~ /^usage: /; b++) {}
  if (b < blocks) name_line(starts[b])
  for (b = 0; b < blocks; b++) block(starts[b], ends[b])
}
