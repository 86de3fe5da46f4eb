# SPDX-License-Identifier: Apache-2.0
# zsh zsh_complete.zsh LINE
# Types LINE and a TAB into an interactive zsh (compinit, the completion
# functions of fpath, with VESK2_ZSH_FPATH before it if set; in the current
# folder) and prints what zsh lists, the words sorted on one line. A helper
# of deb_in_clean_root.sh.
zmodload zsh/zpty || exit 2
setopt extendedglob
line=$1
zdot=$(mktemp -d)
cat > $zdot/.zshrc <<RC
PS1='ZP> ' PROMPT_EOL_MARK=''
unsetopt beep
[[ -n \$VESK2_ZSH_FPATH ]] && fpath=(\$VESK2_ZSH_FPATH \$fpath)
autoload -Uz compinit && compinit -u -d $zdot/.zcompdump
RC
zpty -b complete "ZDOTDIR=$zdot TERM=dumb zsh -i"
zpty -w -n complete "$line"$'\t'
# Read until zsh has listed the matches and drawn the line again below them.
out='' chunk=''
for i in {1..100}; do
  while zpty -r -t complete chunk; do out+=$chunk; done
  (( ${#${(ps:ZP> :)out}} > 2 )) && break
  sleep 0.1
done
zpty -d complete
rm -rf $zdot
out=${out//$'\r'/}
out=${(S)out//$'\e'\[[0-9;?]#[a-zA-Z]/}
# The listing: what lies between the typed line and the line drawn again.
parts=(${(ps:ZP> :)out})
(( $#parts > 2 )) || { print -u2 "zsh_complete.zsh: zsh listed nothing for '$line'"; exit 1; }
listing=${parts[2]#$line}
matches=(${=listing})
print -r -- ${(o)matches}
