# SPDX-License-Identifier: MIT
# fish completion for qvkprep (installed in share/fish/vendor_completions.d)
complete -c qvkprep -l size -x -d 'Target size WxH, up to 100x160'
complete -c qvkprep -l fit -x -a 'contain cover stretch' -d 'With --size: how the picture fits'
complete -c qvkprep -l rotate -x -a '0 90 180 270' -d 'Turn the picture clockwise first'
complete -c qvkprep -l kernel -x -a 'nearest box linear lanczos3' -d 'Resampling'
complete -c qvkprep -l background -x -a '0 1 2 3 4' -d 'Level under transparent pixels and in bars'
complete -c qvkprep -l greys -x -d "The panel's five shades G0,G1,G2,G3,G4"
complete -c qvkprep -l dither -x -a 'auto none ordered floyd-steinberg atkinson' -d 'Dithering'
complete -c qvkprep -l map -x -d 'Colours that take a level exactly: #rrggbb=LEVEL,...'
complete -c qvkprep -l strict -d 'Refuse any colour neither mapped nor an exact grey'
complete -c qvkprep -l classic -d "Levels by qvkconv's palette formula"
complete -c qvkprep -s o -l output -r -F -d 'Write FILE; its extension picks the kind'
complete -c qvkprep -l scale -x -d 'Enlarge the .png preview N times'
complete -c qvkprep -s d -l directory -x -a '(__fish_complete_directories)' -d 'Write DIR/NAME.EXT for every input'
complete -c qvkprep -l format -x -a 'qvk qvr bmp h png' -d 'Kinds to write'
complete -c qvkprep -l depfile -r -F -d 'Write a Make rule into FILE'
complete -c qvkprep -s n -l no-clobber -d 'Keep every output that exists already'
complete -c qvkprep -l check -d 'Convert, and write nothing'
complete -c qvkprep -s j -l jobs -x -d 'Convert N inputs at a time'
complete -c qvkprep -s q -l quiet -d 'Print nothing but errors'
complete -c qvkprep -s v -l verbose -d 'Also name every file written'
complete -c qvkprep -s h -l help -d 'Print the help'
complete -c qvkprep -l version -d 'Print the version'
