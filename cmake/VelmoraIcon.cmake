# The program's icon, drawn once as window/velmora.svg and rendered with
# rsvg-convert to the sizes that menus and task bars ask for: PNGs for Linux,
# and for Windows one .ico of them made with icoutils' icotool.
find_program(VELMORA_RSVG_CONVERT rsvg-convert REQUIRED)
set(VELMORA_ICON_SVG "${CMAKE_CURRENT_LIST_DIR}/../window/velmora.svg")

# Renders the icon at each of `sizes` into OUTPUT_DIR/SIZExSIZE/velmora.png;
# the PNGs made, in the order of `sizes`, in `out`.
function(velmora_icon_pngs out output_dir)
  set(pngs "")
  foreach(size IN LISTS ARGN)
    set(png "${output_dir}/${size}x${size}/velmora.png")
    add_custom_command(OUTPUT "${png}"
                       COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}/${size}x${size}"
                       COMMAND "${VELMORA_RSVG_CONVERT}" --width ${size} --height ${size} --output "${png}"
                               "${VELMORA_ICON_SVG}"
                       DEPENDS "${VELMORA_ICON_SVG}" VERBATIM)
    list(APPEND pngs "${png}")
  endforeach()
  set(${out} "${pngs}" PARENT_SCOPE)
endfunction()

# The target velmora_icon, making `ico`: the sizes Explorer, the Start menu and
# the task bar use at 96 to 192 pixels per inch, the largest kept as PNG as
# Windows since Vista reads it.
function(velmora_windows_icon ico)
  get_filename_component(folder "${ico}" DIRECTORY)
  velmora_icon_pngs(small "${folder}" 16 20 24 32 40 48 64)
  velmora_icon_pngs(large "${folder}" 256)
  find_program(VELMORA_ICOTOOL icotool REQUIRED)
  add_custom_command(OUTPUT "${ico}"
                     COMMAND "${VELMORA_ICOTOOL}" --create --output "${ico}" ${small} "--raw=${large}"
                     DEPENDS ${small} ${large} VERBATIM)
  add_custom_target(velmora_icon DEPENDS "${ico}")
endfunction()
