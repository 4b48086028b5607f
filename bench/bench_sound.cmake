# The wave-sound load figure writes its Ogg fixture with the writers library and
# decodes the reference with vorbisfile directly.
target_link_libraries(${name} PRIVATE vesk_test_support PkgConfig::VORBISFILE)
