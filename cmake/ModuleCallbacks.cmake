# The names of the module's callbacks, read from their one list in
# host/module_callbacks.h (the lines "X(NAME, TYPE)" of HOST_MODULE_CALLBACKS).
#
# Sets OSTREL_MODULE_CALLBACKS, the names in the list's order, and makes CMake
# configure again when the header changes.
set(_ostrel_callbacks_header ${PROJECT_SOURCE_DIR}/host/module_callbacks.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${_ostrel_callbacks_header})
# (Read as one text: each entry's line ends in a backslash, which would
# escape the separator of a list of lines.)
file(READ ${_ostrel_callbacks_header} _ostrel_callbacks_text)
string(REGEX MATCHALL "\n[ \t]*X\\([A-Za-z_][A-Za-z0-9_]*," _ostrel_callback_entries
       "${_ostrel_callbacks_text}")
set(OSTREL_MODULE_CALLBACKS "")
foreach(_entry IN LISTS _ostrel_callback_entries)
  string(REGEX REPLACE "^[ \t\n]*X\\(([A-Za-z0-9_]+),$" "\\1" _name "${_entry}")
  list(APPEND OSTREL_MODULE_CALLBACKS ${_name})
endforeach()
list(LENGTH OSTREL_MODULE_CALLBACKS _ostrel_callback_count)
if(_ostrel_callback_count EQUAL 0)
  message(FATAL_ERROR "no callbacks found in ${_ostrel_callbacks_header}")
endif()
