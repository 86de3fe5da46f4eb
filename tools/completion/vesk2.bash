# SPDX-License-Identifier: Apache-2.0
# bash completion of vesk2 and vesk2-sign.

_vesk2() {
    local cur prev words cword
    _init_completion || return
    local commands="verify compare telemetry message cert crl init"
    local global="--home --global --json --quiet --verbose --version --help"
    case $prev in
        --home | --global | --acl-dir) _filedir -d; return ;;
    esac
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --home | --global) ((i++)) ;;
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done
    case $command in
        "") COMPREPLY=($(compgen -W "$commands $global" -- "$cur")) ;;
        verify) COMPREPLY=($(compgen -W "--tag --acl-dir --fail-on-extra --check-top --signed-folders-only --ignore --not-before --not-after --threads $global" -- "$cur")); [[ $cur == -* ]] || _filedir ;;
        compare) COMPREPLY=($(compgen -W "--threads $global" -- "$cur")); [[ $cur == -* ]] || _filedir ;;
        cert) COMPREPLY=($(compgen -W "show verify find --tag --at --any-time --not-before --not-after $global" -- "$cur")); [[ $cur == -* ]] || _filedir ;;
        crl) COMPREPLY=($(compgen -W "show verify find import --tag --at --any-time --not-before --not-after $global" -- "$cur")); [[ $cur == -* ]] || _filedir ;;
        telemetry) COMPREPLY=($(compgen -W "--tag $global" -- "$cur")); [[ $cur == -* ]] || _filedir ;;
        *) COMPREPLY=($(compgen -W "$global" -- "$cur")) ;;
    esac
}
complete -F _vesk2 vesk2

_vesk2_sign() {
    local cur prev words cword
    _init_completion || return
    local commands="init key hash cert sign check crl acl certfile manifest show"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    case $prev in
        --folder) _filedir -d; return ;;
        --key | --sign-key | --chain | --cert | --crl | --out | --in | --passphrase-file | --subject-key | --issuer-key) _filedir; return ;;
    esac
    if [[ $cur == -* ]]; then
        local options
        # The command's options, from the option lines of its help (its
        # closing text names options of other commands).
        options=$(vesk2-sign "${words[1]}" --help 2>/dev/null | grep -oE '^ +(-[a-zA-Z],)?--[a-z0-9-]+' | grep -o -- '--[a-z0-9-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        _filedir
    fi
}
complete -F _vesk2_sign vesk2-sign
