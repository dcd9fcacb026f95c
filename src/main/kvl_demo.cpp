// Reads a KVL document (text, gzip-compressed text or binary KVL) and prints its
// canonical text and the size of its binary form. Without an argument it uses a
// small built-in sample.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "base/config.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"

namespace {

const char* const sample = R"(#textdomain korvane
[unit_type]
	id=Spearman
	name= _ "Spearman"
	hitpoints=36
	movement=5
	[attack]
		name=spear
		description= _ "spear"
		damage,number=7,3
	[/attack]
[/unit_type]
)";

} // namespace

int main(int argc, char** argv)
{
	if(argc > 2 || (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))) {
		std::cerr << "usage: " << argv[0] << " [file.cfg | file.gz | binary file]\n";
		return argc > 2 ? 1 : 0;
	}
	config cfg;
	try {
		if(argc == 2) {
			std::ifstream in(argv[1], std::ios::binary);
			if(!in) {
				std::cerr << "cannot open " << argv[1] << "\n";
				return 1;
			}
			if(in.peek() == 0x1f) {
				read_kvl_gz(cfg, in);
			} else {
				detect_format_and_read(cfg, in);
			}
		} else {
			read_kvl_string(cfg, sample);
		}
		std::ostringstream text, binary;
		write_kvl(text, cfg);
		write_compressed(binary, cfg);
		std::cout << text.str();
		std::cout << "# text: " << text.str().size() << " bytes, binary: " << binary.str().size() << " bytes\n";
	} catch(const config::error& e) {
		std::cerr << "error: " << e.message << "\n";
		return 1;
	}
	return 0;
}
