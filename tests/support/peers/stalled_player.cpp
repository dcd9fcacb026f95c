// A stand-in for the scripted player's helper that stops answering: it reads
// the request, sends a sound move of side 1 and a crafted move of side 2's
// unit, then waits for ever. The game must refuse the second, keep the first
// and kill it at its wall-clock bound.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace {

std::string frame(const std::string& text)
{
	return std::to_string(text.size()) + "\n" + text;
}

std::string move(int x1, int y1, int x2, int y2)
{
	return "[command]\n[move]\n[source]\nx=" + std::to_string(x1) + "\ny=" + std::to_string(y1)
		   + "\n[/source]\n[destination]\nx=" + std::to_string(x2) + "\ny=" + std::to_string(y2)
		   + "\n[/destination]\n[/move]\n[/command]\n";
}

} // namespace

int main()
{
	// The request: its length, a newline, its text.
	std::size_t length = 0;
	for(char c = 0; ::read(0, &c, 1) == 1 && c != '\n';) {
		length = length * 10 + static_cast<std::size_t>(c - '0');
	}
	char buf[65536];
	for(std::size_t got = 0; got < length;) {
		const ssize_t n = ::read(0, buf, std::min(sizeof buf, length - got));
		if(n <= 0) {
			return 1;
		}
		got += static_cast<std::size_t>(n);
	}
	const std::string out = frame(move(4, 4, 4, 5)) + frame(move(5, 4, 5, 5));
	if(::write(1, out.data(), out.size()) < 0) {
		return 1;
	}
	for(;;) {
		::pause();
	}
}
