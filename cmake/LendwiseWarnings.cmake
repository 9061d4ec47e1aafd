# Shared compile settings for every target of the project.
add_library(lendwise_settings INTERFACE)
target_compile_options(lendwise_settings INTERFACE
  -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual -Wpedantic)
target_compile_definitions(lendwise_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  LENDWISE_VERSION="${PROJECT_VERSION}")
if(LENDWISE_SANITIZE)
  target_compile_options(lendwise_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(lendwise_settings INTERFACE -fsanitize=address,undefined)
endif()
