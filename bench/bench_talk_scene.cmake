# The talk scene benchmark reads the demo's window settings from its source.
target_compile_definitions(bench_talk_scene PRIVATE VESK_DEMO_DIR="${PROJECT_SOURCE_DIR}/demo")
