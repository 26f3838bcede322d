# bash completion for dovrik-tessark-helper
_dovrik_tessark_helper() {
  local cur prev IFS=$'\n'
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  if [[ $prev == --instance ]]; then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur"))
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--help --version --register --unregister --status --choose --ask
      --quiet --instance --instance= --from-desktop' -- "$cur"))
    [[ ${COMPREPLY[0]} == --instance= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -X '!*.[lL][uU][mM][aA][mM][aA][pP]' -- "$cur") $(compgen -d -- "$cur"))
}
complete -F _dovrik_tessark_helper dovrik-tessark-helper
