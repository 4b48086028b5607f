# The movie benchmarks encode their fixture with the tests' movie writer and
# decode the reference with FFmpeg directly.
target_sources(bench_movie PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/movie_writer.cpp)
target_include_directories(bench_movie PRIVATE ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_movie PRIVATE PkgConfig::FFMPEG)
