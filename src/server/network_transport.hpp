#pragma once

// The server's transport on the network layer: owns the layer with its worker
// pool and the listening socket, and hands messages over as raw bytes.

#include "network/network.hpp"
#include "server/transport.hpp"

#include <cstdint>

class network_transport : public server_net::transport
{
public:
	/** Starts the layer and listens on @a port; raises network::error when either fails. */
	network_transport(int port, std::size_t min_threads, std::size_t max_threads);
	~network_transport() override;

	server_net::connection accept_connection() override;
	server_net::connection receive_raw_data(std::vector<char>& buf) override;
	bool reads_under_way() override;
	bool reads_in_background() override { return true; }
	void raise_pending_error() override;
	void send_raw_data(const char* buf, int len, server_net::connection conn) override;
	void send_payload(const server_net::shared_payload& payload, server_net::connection conn) override;
	void set_output_budget(std::uint64_t bytes) override;
	void disconnect(server_net::connection conn) override;
	void queue_disconnect(server_net::connection conn) override;
	std::string ip_address(server_net::connection conn) override;
	std::unique_ptr<server_net::pending_connect> start_connect(const std::string& host, int port) override;
	std::size_t connects_in_flight() override;
	server_net::pending_stats get_pending_stats() override;
	server_net::connection_stats get_connection_stats(server_net::connection conn) override;

private:
	network::manager manager_;
	network::server_manager listener_;
};
