# SPDX-License-Identifier: MIT
# fish completion for qvkconv (installed in share/fish/vendor_completions.d): IN-FILE [OUT-FILE] [/s]
complete -c qvkconv -a '/s' -d 'Keep the work file (.QVR)'
