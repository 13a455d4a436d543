#!/usr/bin/env bash
# Prints what kestrano-cli's bash completion offers, as bash would complete a command line typed so far:
#   commands: <the words after "kestrano-cli ">
#   <command>: <the words after "kestrano-cli <command> -">
#   --format: / --progress: <the words after "kestrano-cli download x --format ">
# usage: completion_words.sh COMPLETION_FILE
set -euo pipefail
source /usr/share/bash-completion/bash_completion
source "$1"

# complete WORD...: the completions of the last word of the command line WORD...
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _kestrano_cli kestrano-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  echo "${COMPREPLY[*]}"
}

echo "commands: $(complete_line kestrano-cli '')"
for command in list download library; do
  echo "$command: $(complete_line kestrano-cli "$command" 'https://example/x' -)"
done
for option in --format --progress; do
  echo "$option: $(complete_line kestrano-cli download x "$option" '')"
done
