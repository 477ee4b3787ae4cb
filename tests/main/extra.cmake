# The program tests start the built executable.
add_dependencies(tests_main orlavo)
