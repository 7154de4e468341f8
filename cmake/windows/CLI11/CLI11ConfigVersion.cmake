# Any version of the build machine's CLI11 is offered as found.
set(PACKAGE_VERSION "2")
set(PACKAGE_VERSION_COMPATIBLE TRUE)
