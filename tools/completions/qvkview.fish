# SPDX-License-Identifier: MIT
# fish completion for qvkview (installed in share/fish/vendor_completions.d)
complete -c qvkview -l unpack -d 'Write the band image that the packed FILE holds'
complete -c qvkview -l scale -x -d 'Enlarge the preview N times'
complete -c qvkview -l greys -x -d "The preview's five shades G0,G1,G2,G3,G4"
complete -c qvkview -s n -l no-clobber -d 'Keep an existing OUT as it is'
complete -c qvkview -s q -l quiet -d 'Print nothing but errors'
complete -c qvkview -s v -l verbose -d 'Also say what was written'
complete -c qvkview -s h -l help -d 'Print the help'
complete -c qvkview -l version -d 'Print the version'
