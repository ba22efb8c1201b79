# A window definition (.ui) with each of our own widget classes replaced by
# the Qt class it extends, so that uic builds the same form from Qt's
# classes alone: the bare-Qt yardstick of the window's start-up.
#
#   cmake -DFROM=src/ui/ServerPage.ui -DTO=ServerPage.ui -P QtOnlyForm.cmake
file(READ "${FROM}" form)

# Each <customwidget> names its class and the class it extends, which may be
# another of ours (a masked edit extends our edit): replaced pass by pass
# until only Qt's classes are left.
string(REGEX MATCHALL "<class>[^<]*</class>[ \t\r\n]*<extends>[^<]*</extends>" declared "${form}")
set(pass 0)
while(form MATCHES "class=\"quorvane::")
  math(EXPR pass "${pass} + 1")
  if(pass GREATER 10)
    message(FATAL_ERROR "${FROM}: a widget class that extends no Qt class")
  endif()
  foreach(declaration ${declared})
    string(REGEX REPLACE "<class>([^<]*)</class>.*" "\\1" class "${declaration}")
    string(REGEX REPLACE ".*<extends>([^<]*)</extends>" "\\1" base "${declaration}")
    string(REPLACE "class=\"${class}\"" "class=\"${base}\"" form "${form}")
  endforeach()
endwhile()

# Without the declarations uic would still include our headers.
string(FIND "${form}" "<customwidgets>" start)
string(FIND "${form}" "</customwidgets>" end)
if(start GREATER -1 AND end GREATER start)
  string(SUBSTRING "${form}" 0 ${start} before)
  math(EXPR after_start "${end} + 16")
  string(SUBSTRING "${form}" ${after_start} -1 after)
  set(form "${before}${after}")
endif()
file(WRITE "${TO}.new" "${form}")
file(RENAME "${TO}.new" "${TO}")
