#pragma once

// The administrator password of the server. It is kept either as the plain
// key of the configuration (compared in constant time) or as a salted hash
// made with make_hash (an Argon2id string). The secret itself is never
// shown, logged or returned.

#include <array>
#include <iosfwd>
#include <string>

class admin_password
{
public:
	admin_password();

	/**
	 * Takes the configured forms: @a hash when it is not empty, else @a plain.
	 * Returns true when the accepted secret changed (administrators are then
	 * to lose their rights).
	 */
	bool set(const std::string& plain, const std::string& hash);

	/** No password configured: nobody can become an administrator. */
	bool empty() const { return kind_ == kind::none; }
	/** Configured as a hash string. */
	bool is_hashed() const { return kind_ == kind::hash; }
	/** A configured hash string that libsodium could not read: every attempt fails. */
	bool hash_is_malformed() const { return malformed_; }

	/** Whether @a attempt is the password; false when none is configured. */
	bool matches(const std::string& attempt) const;

	/** A salted hash of @a plain for the configuration key "passwd_hash"; empty on failure. */
	static std::string make_hash(const std::string& plain);

private:
	enum class kind { none, plain, hash };
	using digest = std::array<unsigned char, 32>;

	/** Keyed digest of @a text: compares without leaking the length or the first differing byte. */
	digest keyed_digest(const std::string& text) const;

	kind kind_;
	bool malformed_;
	// Process-wide random key of the digests, so that a stored digest says nothing outside this process.
	std::array<unsigned char, 32> key_;
	digest plain_digest_;
	std::string hash_;
};

/**
 * Reads one line (the password) from @a in and writes the configuration line
 * passwd_hash="..." for it to @a out. Returns the exit code: 0, or 2 with a
 * message on @a err when the line is empty or no hash could be made.
 */
int hash_password_command(std::istream& in, std::ostream& out, std::ostream& err);
