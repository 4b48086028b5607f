# The movie benchmarks encode their fixture with the movie writer and decode
# the reference with FFmpeg directly.
target_link_libraries(bench_movie PRIVATE PkgConfig::FFMPEG)
