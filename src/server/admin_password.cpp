/*
 * Holds the configured secret and checks attempts against it. set() settles on one form, a hash
 * taking precedence over a plain text, and matches() follows that form. A plain password is stored
 * as a digest keyed with the random bytes drawn in the constructor, so digests can be compared
 * only under the same key. make_hash() and hash_password_command() need no object and produce a
 * string that set() takes as its hash.
 */
#include "server/admin_password.hpp"

#include <sodium.h>

#include <istream>
#include <ostream>
#include <stdexcept>

namespace {

// sodium_init gives 1 when the library is already set up, so only a negative value is a failure
// and both callers may run this repeatedly.
void init_sodium()
{
	if(sodium_init() < 0) {
		throw std::runtime_error("libsodium could not be initialised");
	}
}

} // namespace

admin_password::admin_password() : kind_(kind::none), malformed_(false), key_(), plain_digest_(), hash_()
{
	init_sodium();
	randombytes_buf(key_.data(), key_.size());
}

admin_password::digest admin_password::keyed_digest(const std::string& text) const
{
	digest out;
	crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
		key_.data(), key_.size());
	return out;
}

bool admin_password::set(const std::string& plain, const std::string& hash)
{
	// The former state is copied first because the return value compares it with the new one.
	const kind old_kind = kind_;
	const digest old_digest = plain_digest_;
	const std::string old_hash = hash_;

	malformed_ = false;
	hash_.clear();
	sodium_memzero(plain_digest_.data(), plain_digest_.size());
	if(!hash.empty()) {
		kind_ = kind::hash;
		hash_ = hash;
		// Verifying gives -1 for a mismatch and for a text that is no hash alike;
		// the prefix tells them apart so that the operator can be warned.
		malformed_ = hash_.compare(0, std::string(crypto_pwhash_STRPREFIX).size(), crypto_pwhash_STRPREFIX) != 0
			&& hash_.compare(0, 9, "$argon2i$") != 0;
	} else if(!plain.empty()) {
		kind_ = kind::plain;
		plain_digest_ = keyed_digest(plain);
	} else {
		kind_ = kind::none;
	}

	if(kind_ != old_kind) {
		return true;
	}
	if(kind_ == kind::plain) {
		return sodium_memcmp(old_digest.data(), plain_digest_.data(), plain_digest_.size()) != 0;
	}
	// Hashes are compared as text: hashing the same password again gives another salt, and so
	// counts as a change.
	return kind_ == kind::hash && old_hash != hash_;
}

bool admin_password::matches(const std::string& attempt) const
{
	switch(kind_) {
	case kind::none:
		return false;
	case kind::plain: {
		const digest d = keyed_digest(attempt);
		return sodium_memcmp(d.data(), plain_digest_.data(), d.size()) == 0;
	}
	case kind::hash:
		if(malformed_) {
			return false;
		}
		return crypto_pwhash_str_verify(hash_.c_str(), attempt.data(), attempt.size()) == 0;
	}
	return false;
}

std::string admin_password::make_hash(const std::string& plain)
{
	init_sodium();
	char out[crypto_pwhash_STRBYTES];
	if(crypto_pwhash_str(out, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
		   crypto_pwhash_MEMLIMIT_INTERACTIVE)
		!= 0) {
		return std::string();
	}
	return std::string(out);
}

int hash_password_command(std::istream& in, std::ostream& out, std::ostream& err)
{
	std::string line;
	std::getline(in, line);
	// getline drops the '\n' but leaves the '\r' of a CRLF line, which would otherwise become part
	// of the password.
	if(!line.empty() && line.back() == '\r') {
		line.pop_back();
	}
	if(line.empty()) {
		err << "No password given on standard input.\n";
		return 2;
	}
	const std::string hash = admin_password::make_hash(line);
	// The line is not empty here, so line[0] exists; it is wiped before the result is tested, so
	// both outcomes are covered.
	sodium_memzero(&line[0], line.size());
	if(hash.empty()) {
		err << "The password could not be hashed.\n";
		return 2;
	}
	out << "passwd_hash=\"" << hash << "\"\n";
	return 0;
}
