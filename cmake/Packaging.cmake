# The Debian package: `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr makes
# salvagemeister_<version>_amd64.deb, its library dependencies worked out by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME salvagemeister)
set(CPACK_PACKAGE_VENDOR "The Salvagemeister developers")
set(CPACK_PACKAGE_CONTACT "The Salvagemeister developers <maintainers@salvagemeister.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recover files from ext2/ext3 partitions of disks and disk images")
set(CPACK_PACKAGE_DESCRIPTION
    "Salvagemeister reads disks and disk images at sector level, for reading only: it finds the Linux\n"
    "partitions (partition tables, or a superblock search when the tables are gone), reads the ext2/ext3\n"
    "file system's own structures, lists live, deleted and lost entries, copies what you check to a folder\n"
    "of your choice, and carves Word, Excel, PowerPoint and ZIP documents out of raw sectors. A Qt wizard\n"
    "and a command-line program (salvagemeister-cli) share one engine.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # <name>_<version>-<release>_<arch>.deb, without a release: name_version_arch
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-utils opens files, the help file and the mail client from the GUI; they are offered, not required.
# pkexec: the wizard restarts itself with administrator rights through it (the polkit action is installed).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, pkexec")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_GENERATOR DEB)
include(CPack)
