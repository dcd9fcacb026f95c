// korvane_python_player: the helper the game starts for each scripted turn.
// It reads a request on its standard input and streams the turn's commands
// on its standard output (see ai/python_child.hpp). With "--python-api" it
// prints the documentation of the game's Python module instead.

#include "ai/python_child.hpp"

#include <cstring>

int main(int argc, char** argv)
{
	if(argc == 2 && std::strcmp(argv[1], "--python-api") == 0) {
		python_documentation_main();
	}
	return python_child_main();
}
