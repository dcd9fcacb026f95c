#include "network/upload_thread.hpp"

#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "network/network.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#define DBG_NW DBG_LOG(lg::log_domain_network)

namespace {

// Waits are cut into slices this long, so a stop request is seen quickly.
constexpr int stop_check_ms = 50;

using steady = std::chrono::steady_clock;

int ms_left(steady::time_point deadline)
{
	const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
	return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until @a fd is ready for @a events, the time is up or the thread is
// asked to stop; true only when it is ready.
bool wait_ready(int fd, short events, steady::time_point deadline)
{
	for(;;) {
		if(threading::thread::stop_requested()) {
			return false;
		}
		const int left = ms_left(deadline);
		pollfd p{fd, events, 0};
		const int res = ::poll(&p, 1, std::min(left, stop_check_ms));
		if(res > 0) {
			return true;
		}
		if(res < 0 && errno != EINTR) {
			return false;
		}
		if(left == 0) {
			return false;
		}
	}
}

steady::time_point deadline_after(int timeout_ms)
{
	return steady::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
}

// A request of the asynchronous resolver, with the texts it points into.
struct resolve_request
{
	std::string host;
	std::string service;
	addrinfo hints{};
	gaicb cb{};
};

// Names may take the resolver a long time: it works on a thread of its own
// while we wait in bounded slices.
network::address_list resolve_name(const std::string& host, const std::string& service, int timeout_ms)
{
	auto req = std::make_unique<resolve_request>();
	req->host = host;
	req->service = service;
	req->hints.ai_family = AF_UNSPEC;
	req->hints.ai_socktype = SOCK_STREAM;
	req->cb.ar_name = req->host.c_str();
	req->cb.ar_service = req->service.c_str();
	req->cb.ar_request = &req->hints;
	gaicb* list[1] = {&req->cb};
	if(::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
		return nullptr;
	}
	const steady::time_point deadline = deadline_after(timeout_ms);
	while(::gai_error(&req->cb) == EAI_INPROGRESS && !threading::thread::stop_requested()) {
		const int left = ms_left(deadline);
		if(left == 0) {
			break;
		}
		const int slice = std::min(left, stop_check_ms);
		timespec ts{slice / 1000, static_cast<long>(slice % 1000) * 1000000L};
		::gai_suspend(list, 1, &ts);
	}
	if(::gai_error(&req->cb) == EAI_INPROGRESS && ::gai_cancel(&req->cb) == EAI_NOTCANCELED) {
		// The resolver still reads the request: it is given up to it.
		req.release();
		return nullptr;
	}
	network::address_list result;
	if(::gai_error(&req->cb) == 0) {
		result.reset(req->cb.ar_result);
	}
	return result;
}

// The pass itself; any exception ends it.
void upload_pass(upload_thread_state& state, const upload_settings& settings, const std::string& stop_file)
{
	if(settings.host.empty()) {
		return;
	}
	// Only our own numbered summaries: nothing else in the folder is ever sent.
	std::vector<std::string> names;
	get_files_in_dir(settings.folder, &names, nullptr, bare_names);
	names.erase(
		std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !is_numbered_file_name(n); }),
		names.end());
	// Number order: a nine-digit name comes after every eight-digit one.
	std::sort(names.begin(), names.end(),
		[](const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
	if(names.empty() || !state.consent.load()) {
		return;
	}

	const network::address_list addresses = network::resolve_host(settings.host, settings.port, settings.timeout_ms);
	if(!addresses) {
		DBG_NW << "upload: could not resolve " << settings.host << "\n";
		return;
	}
	const std::string host_header =
		settings.port == 80 ? settings.host : settings.host + ":" + std::to_string(settings.port);
	const std::string stop_name = file_name(stop_file);

	for(const std::string& name : names) {
		if(name == stop_name) {
			return;
		}
		// Consent may be withdrawn while a pass runs.
		if(!state.consent.load() || threading::thread::stop_requested()) {
			return;
		}
		const std::string path = settings.folder + "/" + name;
		const std::string content = read_file(path);

		network::upload_socket sock;
		if(!sock.connect(addresses.get(), settings.timeout_ms)) {
			DBG_NW << "upload: could not connect to " << host_header << "\n";
			return;
		}
		// Every line ends in a bare line feed and the length header is
		// spelt "Content-length": the server reads exactly this form.
		std::string head = "POST /upload.cgi HTTP/1.1\n";
		head += "Host: " + host_header + "\n";
		head += "User-Agent: Korvane " + game_config::version + "\n";
		head += "Content-Type: text/plain\n";
		head += "Content-length: " + std::to_string(content.size()) + "\n\n";
		network::send_text(sock, head);
		network::send_text(sock, content);

		// The status line: "HTTP/1.x 2..". Read until ten bytes are in, since
		// an answer may arrive in pieces.
		const std::string answer = network::receive_some(sock, 10);
		if(answer.size() < 10 || answer.compare(0, 7, "HTTP/1.") != 0 || answer[8] != ' ' || answer[9] != '2') {
			DBG_NW << "upload: " << name << " not accepted\n";
			return;
		}
		delete_directory(path);
		DBG_NW << "upload: sent " << name << "\n";
	}
}

} // namespace

upload_settings upload_settings_from_game_config()
{
	upload_settings s;
	s.host = game_config::upload_host;
	s.port = game_config::upload_port;
	s.folder = get_upload_dir();
	return s;
}

upload_thread_state::~upload_thread_state()
{
	if(thread) {
		thread->kill();
	}
}

upload_thread_state& upload_state()
{
	static upload_thread_state state;
	return state;
}

int upload_thread(void* p)
{
	upload_thread_state& state = *static_cast<upload_thread_state*>(p);
	upload_settings settings;
	std::string stop_file;
	{
		threading::lock l(state.mutex);
		settings = state.settings;
		stop_file = state.stop_file;
	}
	try {
		upload_pass(state, settings, stop_file);
	} catch(...) {
		// A failed pass reports nothing: what was not accepted stays for the next one.
	}
	threading::lock l(state.mutex);
	state.running = false;
	return 0;
}

bool start_upload_thread(upload_thread_state& state, const std::string& stop_file, const upload_settings& settings,
	bool consent)
{
	threading::lock l(state.mutex);
	state.consent = consent;
	if(state.running || !consent || settings.host.empty()) {
		return false;
	}
	// An ended pass has let go of the lock for good; joining it is quick.
	state.thread.reset();
	state.stop_file = stop_file;
	state.settings = settings;
	// Recorded before the new thread can take the lock to clear it.
	state.running = true;
	state.thread = std::make_unique<threading::thread>(&upload_thread, &state);
	if(state.thread->get_id() == 0) {
		state.thread.reset();
		state.running = false;
		return false;
	}
	return true;
}

bool upload_thread_running(upload_thread_state& state)
{
	threading::lock l(state.mutex);
	return state.running;
}

void stop_upload_thread(upload_thread_state& state)
{
	std::unique_ptr<threading::thread> t;
	{
		threading::lock l(state.mutex);
		t = std::move(state.thread);
	}
	if(t) {
		t->kill();
	}
}

void set_upload_consent(upload_thread_state& state, bool agreed)
{
	state.consent = agreed;
}

namespace network {

void address_list_deleter::operator()(addrinfo* list) const
{
	::freeaddrinfo(list);
}

address_list resolve_host(const std::string& host, int port, int timeout_ms)
{
	if(host.empty()) {
		return nullptr;
	}
	const std::string service = std::to_string(port);
	// A numeric address needs no resolver: no thread, no wait.
	addrinfo hints{};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
	addrinfo* found = nullptr;
	if(::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0) {
		return address_list(found);
	}
	return resolve_name(host, service, timeout_ms);
}

upload_socket::~upload_socket()
{
	close();
}

void upload_socket::close()
{
	if(fd_ >= 0) {
		::close(fd_);
		fd_ = -1;
	}
}

bool upload_socket::connect(const addrinfo* addresses, int timeout_ms)
{
	close();
	timeout_ms_ = timeout_ms;
	for(const addrinfo* a = addresses; a != nullptr; a = a->ai_next) {
		const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
		if(fd < 0) {
			continue;
		}
		bool connected = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
		if(!connected && errno == EINPROGRESS && wait_ready(fd, POLLOUT, deadline_after(timeout_ms))) {
			int err = 0;
			socklen_t len = sizeof(err);
			connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
		}
		if(connected) {
			fd_ = fd;
			return true;
		}
		::close(fd);
		if(threading::thread::stop_requested()) {
			break;
		}
	}
	return false;
}

void send_text(upload_socket& sock, const std::string& text)
{
	std::size_t sent = 0;
	while(sent < text.size()) {
		if(sock.descriptor() < 0) {
			throw error();
		}
		const ssize_t n = ::send(sock.descriptor(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
		if(n > 0) {
			sent += static_cast<std::size_t>(n);
			continue;
		}
		if(n < 0 && errno == EINTR) {
			continue;
		}
		if(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
			&& wait_ready(sock.descriptor(), POLLOUT, deadline_after(sock.timeout_ms()))) {
			continue;
		}
		throw error();
	}
}

std::string receive_some(upload_socket& sock, std::size_t n)
{
	std::string got;
	if(sock.descriptor() < 0) {
		return got;
	}
	const steady::time_point deadline = deadline_after(sock.timeout_ms());
	char buf[256];
	while(got.size() < n) {
		const ssize_t r = ::recv(sock.descriptor(), buf, std::min(sizeof(buf), n - got.size()), 0);
		if(r > 0) {
			got.append(buf, static_cast<std::size_t>(r));
			continue;
		}
		if(r == 0) {
			break;
		}
		if(errno == EINTR) {
			continue;
		}
		if((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_ready(sock.descriptor(), POLLIN, deadline)) {
			break;
		}
	}
	return got;
}

} // namespace network
