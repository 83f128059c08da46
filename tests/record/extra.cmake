# The captures are made by the real programs.
add_dependencies(record_tests appgen krlinfo)
