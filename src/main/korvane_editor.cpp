// The map editor's entry; the program itself is editor_entry, which the tests call too.
//
// On this platform standard output and standard error stay the process's own.

#include "editor/editor_main.hpp"

int main(int argc, char** argv)
{
	return editor_entry(argc, argv);
}
