# The reference interpreter for the Squirrel benchmarks (benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA54 REQUIRED IMPORTED_TARGET lua5.4)
target_link_libraries(bench_squirrel PRIVATE PkgConfig::LUA54)
