# vestrel_windows_program(<target> DESCRIPTION <text> DESCRIPTION_RU <text> [ICON <file.ico>]
#                         [SHORTCUT <name> <name in Russian> <description> <description in Russian>])
# Gives a Windows executable what every Vestrel program for Windows carries: the version resource
# (the project's version, `DESCRIPTION` as its file description in English, `DESCRIPTION_RU` in
# Russian), the application manifest
# (supported Windows versions, per-monitor DPI awareness, the user's own rights), the icon when
# one is named, and no symbols in the release build, since that is what gets copied and installed.
# A program the Start menu starts carries its shortcut's name and description as strings 1 and 2,
# in English and in Russian, which the installer's shortcut names (Windows shows the ones of the
# user's language).
function(vestrel_windows_program target)
    cmake_parse_arguments(P "" "DESCRIPTION;DESCRIPTION_RU;ICON" "SHORTCUT" ${ARGN})
    set(VESTREL_RC_NAME ${target})
    set(VESTREL_RC_DESCRIPTION ${P_DESCRIPTION})
    set(VESTREL_RC_DESCRIPTION_RU ${P_DESCRIPTION_RU})
    if(P_ICON)
        set(VESTREL_RC_ICON "1 ICON \"${P_ICON}\"")
    else()
        set(VESTREL_RC_ICON "")
    endif()
    set(VESTREL_RC_SHORTCUT "")
    if(P_SHORTCUT)
        list(LENGTH P_SHORTCUT count)
        if(NOT count EQUAL 4)
            message(FATAL_ERROR "${target}: SHORTCUT takes a name and a description, each in "
                                "English and in Russian")
        endif()
        list(GET P_SHORTCUT 0 name)
        list(GET P_SHORTCUT 1 name_ru)
        list(GET P_SHORTCUT 2 description)
        list(GET P_SHORTCUT 3 description_ru)
        string(CONCAT VESTREL_RC_SHORTCUT
               "STRINGTABLE LANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT\nBEGIN\n"
               "    1, \"${name_ru}\"\n    2, \"${description_ru}\"\nEND\n"
               "STRINGTABLE LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\nBEGIN\n"
               "    1, \"${name}\"\n    2, \"${description}\"\nEND\n")
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
    set(VESTREL_RC_MANIFEST ${dir}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows-program.manifest.in
                   ${VESTREL_RC_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows-program.rc.in ${dir}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${dir}/${target}.rc)
    # windres does not see the files an .rc names; a changed manifest or icon rebuilds it.
    set_property(SOURCE ${dir}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
                 ${VESTREL_RC_MANIFEST} ${P_ICON})
    target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
endfunction()
