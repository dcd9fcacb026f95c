// korvane_python_player: the helper the game starts for each scripted turn.
// It reads a request on its standard input and streams the turn's commands
// on its standard output (see ai/python_child.hpp).

#include "ai/python_child.hpp"

int main()
{
	return python_child_main();
}
