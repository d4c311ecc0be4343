# Install layout (GNUInstallDirs):
#   bin/tarvo, bin/tarvo-cli
#   share/tarvo/Language/*.lng, share/tarvo/help/   read-only data, found at run time as
#                                                   ../share/tarvo beside bin/
#   share/applications/<id>.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/scalable/apps/<id>.svg and NxN/apps/<id>.png (rendered with
#   rsvg-convert when it is installed)
#   share/man/man1/tarvo.1.gz, tarvo-cli.1.gz
#   share/bash-completion/completions/tarvo-cli
#   share/doc/tarvo/copyright, changelog.gz
include(GNUInstallDirs)

set(TARVO_DATA ${PROJECT_SOURCE_DIR}/data)
set(TARVO_GENERATED ${CMAKE_BINARY_DIR}/data)

install(TARGETS tarvo tarvo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Language DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvo
        FILES_MATCHING PATTERN "*.lng")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/help DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvo)
install(FILES ${TARVO_DATA}/${TARVO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TARVO_DATA}/${TARVO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TARVO_DATA}/icons/${TARVO_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${TARVO_DATA}/completion/tarvo-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(TARVO_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvo)
install(FILES ${TARVO_DATA}/copyright DESTINATION ${TARVO_DOCDIR})

set(tarvo_data_outputs)

# PNG renders of the scalable icon, for desktops that do not draw SVG icons.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
    foreach(size 16 24 32 48 64 128 256)
        set(png ${TARVO_GENERATED}/icons/${size}x${size}/${TARVO_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVO_GENERATED}/icons/${size}x${size}
            COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
                    ${TARVO_DATA}/icons/${TARVO_APP_ID}.svg
            DEPENDS ${TARVO_DATA}/icons/${TARVO_APP_ID}.svg
            COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
        list(APPEND tarvo_data_outputs ${png})
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
else()
    message(STATUS "rsvg-convert not found: only the scalable icon is installed")
endif()

# Manual pages and the change log, compressed as Debian wants them (gzip -9, no name or time).
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(source man/tarvo.1 man/tarvo-cli.1 changelog)
    get_filename_component(name ${source} NAME)
    set(gz ${TARVO_GENERATED}/${name}.gz)
    add_custom_command(OUTPUT ${gz}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVO_GENERATED}
        COMMAND sh -c "${GZIP_PROGRAM} -9nc \"$1\" > \"$2\"" gzip ${TARVO_DATA}/${source} ${gz}
        DEPENDS ${TARVO_DATA}/${source}
        COMMENT "Compressing ${name}" VERBATIM)
    list(APPEND tarvo_data_outputs ${gz})
endforeach()
install(FILES ${TARVO_GENERATED}/tarvo.1.gz ${TARVO_GENERATED}/tarvo-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TARVO_GENERATED}/changelog.gz DESTINATION ${TARVO_DOCDIR})

add_custom_target(tarvo_data_files ALL DEPENDS ${tarvo_data_outputs})
