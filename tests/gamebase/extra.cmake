# The descender test measures glyphs with FreeType itself, beside the engine.
target_link_libraries(tests_gamebase PRIVATE PkgConfig::FREETYPE)
