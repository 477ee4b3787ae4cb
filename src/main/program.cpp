#include "main/app.hpp"

int main(int argc, char** argv) { return orlavo::main::run(argc, argv); }
