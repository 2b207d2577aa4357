#!/usr/bin/env bash
# Runs the shell commands of README.md, in the order a reader meets them,
# against a copy of the build installed as the README installs it, and fails
# when one fails. The commands come from the README's own ```sh blocks (a
# line ending in \ continues on the next); a ```c or ```cpp block whose
# first line is a comment naming a file (/* tosamples.c: ... */,
# // tosamples.cpp: ...) is saved under that name first, as a reader would
# save it.
#
# The reader here is a new user: HOME is a fresh folder (so ~/.local is a
# temporary prefix), none of the variables that steer pkg-config, the linker
# or GStreamer is set, and the working folder holds a copy of examples/ with
# `song.qrt` and `tune.txt` standing for the reader's own files, as the
# README says. Commands that need a window, a sound device, a network or the
# whole source tree are left out by the rules below, each with its reason;
# a rule that no longer matches any README line fails the test, so the list
# stays honest.
#
# Usage: readme_test.sh SOURCE_DIR BUILD_DIR [--list]
#   --list prints what would run and what is left out, and runs nothing.
set -euo pipefail
source_dir=$(cd "$1" && pwd) build_dir=$(cd "$2" && pwd) list=${3:-}

# Left out: an extended regular expression on the command, and why.
skip_rules=(
  '^\./run( |$) @@ opens a window or serves the web site (and builds the program preset)'
  '^\./test( |$) @@ the whole test suite'
  '^scripts/setup\.sh  @@ installs Debian packages'
  '^cmake --preset  @@ builds a preset; the test installs the build it is given'
  '^scripts/make-examples\.sh @@ regenerates the examples in the source tree'
  '^scripts/windows-deps\.sh  @@ builds the Windows libraries from Debian sources (minutes) and the windows preset'
  '^gst-play-1\.0  @@ plays on the sound device'
  '^qrtplay [^|]*$ @@ plays on the sound device'
  '\| ffmpeg  @@ ffmpeg is not among the packages the project sets up'
)
# Changed before running: sed expressions, and why.
substitutions=(
  "s|^cmake --install build/program |cmake --install $build_dir |"' @@ installs the build under test'
  's/ \| aplay .*$/ > samples.raw/ @@ writes the samples to a file instead of the sound device'
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/reader"

# The README's blocks, one command per line; C blocks go into files.
commands=()
in_block='' c_file='' c_text='' command=''
while IFS= read -r line || [ -n "$line" ]; do
  if [ -z "$in_block" ]; then
    case "$line" in
      '```sh') in_block=sh ;;
      '```c' | '```cpp') in_block=c c_file='' c_text='' ;;
      '```'*) in_block=other ;;
    esac
    continue
  fi
  if [ "$line" = '```' ]; then
    if [ "$in_block" = c ] && [ -n "$c_file" ]; then
      printf '%s' "$c_text" >"$work/reader/$c_file"
    fi
    in_block=''
    continue
  fi
  case "$in_block" in
    c)
      if [ -z "$c_text" ] && [[ "$line" =~ ^(/\*|//)\ ([A-Za-z0-9_.-]+\.(c|cpp)): ]]; then c_file=${BASH_REMATCH[2]}; fi
      c_text+="$line"$'\n'
      ;;
    sh)
      if [[ "$line" == *\\ ]]; then
        command+="${line%\\} "
        continue
      fi
      command+=$line
      [ -n "$command" ] && commands+=("$command")
      command=''
      ;;
  esac
done <"$source_dir/README.md"
[ ${#commands[@]} -gt 0 ] || { echo "FAIL: no commands found in README.md" >&2; exit 1; }

script="$work/commands.sh"
{
  echo 'set -eo pipefail'
  echo 'trap '\''echo "FAILED: $BASH_COMMAND" >&2'\'' ERR'
} >"$script"
used_rules=()
run_count=0
for command in "${commands[@]}"; do
  skipped=''
  for i in "${!skip_rules[@]}"; do
    pattern=${skip_rules[$i]%% @@ *}
    if [[ "$command" =~ $pattern ]]; then
      skipped=${skip_rules[$i]#* @@ }
      used_rules[$i]=1
      break
    fi
  done
  if [ -n "$skipped" ]; then
    echo "left out: $command  ($skipped)"
    continue
  fi
  original=$command
  for i in "${!substitutions[@]}"; do
    changed=$(sed -E "${substitutions[$i]%% @@ *}" <<<"$command")
    if [ "$changed" != "$command" ]; then
      used_rules[$((100 + i))]=1
      command=$changed
    fi
  done
  [ "$command" = "$original" ] && echo "runs: $command" || echo "runs: $command  (README: $original)"
  printf 'printf "+ %%s\\n" %q\n%s\n' "$command" "$command" >>"$script"
  run_count=$((run_count + 1))
done
for i in "${!skip_rules[@]}"; do
  [ -n "${used_rules[$i]:-}" ] || { echo "FAIL: no README command matches the rule: ${skip_rules[$i]}" >&2; exit 1; }
done
for i in "${!substitutions[@]}"; do
  [ -n "${used_rules[$((100 + i))]:-}" ] || { echo "FAIL: no README command matches: ${substitutions[$i]}" >&2; exit 1; }
done
[ -z "$list" ] || exit 0

# The reader's folder: the examples, a song and a description of their own.
cp -r "$source_dir/examples" "$work/reader/"
cp "$source_dir/examples/songs/ode_to_joy.qrt" "$work/reader/song.qrt"
first_text=$(ls "$source_dir"/examples/src/*.txt | head -n 1)
cp "$first_text" "$work/reader/tune.txt"

echo "running $run_count commands in $work/reader"
if ! (
  cd "$work/reader"
  exec env -i HOME="$work/home" PATH="/usr/local/bin:/usr/bin:/bin" LANG=C.UTF-8 TERM=dumb \
    MANPAGER=cat PAGER=cat TMPDIR="${TMPDIR:-/tmp}" bash "$script"
) >"$work/output.log" 2>&1; then
  tail -n 40 "$work/output.log"
  echo "FAIL: a README command failed (its output above)" >&2
  exit 1
fi
echo "README: $run_count commands ran"
