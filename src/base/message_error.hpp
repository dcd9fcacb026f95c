#pragma once

// The common base of the project's error types, so that a boundary that must
// not let any failure through (a server's per-message loop, a program's main)
// needs one catch for all of them, and a second one for std::exception.

#include <stdexcept>
#include <string>

/**
 * An error that carries a message. The derived types keep their public
 * `message` member; what() always shows its current text, also after a
 * catcher has added to it.
 */
class message_error : public std::runtime_error
{
public:
	explicit message_error(const std::string& msg) : std::runtime_error(msg), message(msg) {}

	const char* what() const noexcept override { return message.c_str(); }

	std::string message;
};
