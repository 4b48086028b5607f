# The demo's settings layout is read from the source tree.
target_compile_definitions(bench_config_scene PRIVATE VESK_DEMO_DIR="${PROJECT_SOURCE_DIR}/demo")
