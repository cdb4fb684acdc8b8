# Installing (cmake --install BUILD --prefix P, or make install PREFIX=P):
#
#   P/bin/sfxpack                     the packer
#   P/libexec/tavo/tavo-stub          the stub it builds installers on, stamped as the build
#                                     left it (installed as a plain file: stripping it again
#                                     would move the archive's offset)
#   P/share/man/man1/sfxpack.1        the manual pages
#   P/share/man/man1/tavo-setup.1
#
# The directories are GNUInstallDirs' (CMAKE_INSTALL_BINDIR, _LIBEXECDIR, _MANDIR). sfxpack
# finds the installed stub through the path from its own directory to the stub, compiled in,
# so a prefix given only at install time, or an installation moved as a whole, still works;
# a build directory's sfxpack finds the stub beside itself first.
include(GNUInstallDirs)

set(TAVO_STUB_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tavo)
file(RELATIVE_PATH TAVO_STUB_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/tavo/tavo-stub)
target_compile_definitions(sfxpack PRIVATE TAVO_INSTALLED_STUB="${TAVO_STUB_FROM_BINDIR}")

install(TARGETS sfxpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_BINARY_DIR}/tavo-stub DESTINATION ${TAVO_STUB_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/man/sfxpack.1 ${CMAKE_SOURCE_DIR}/man/tavo-setup.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
