/*
 * Ties the upload hooks to one upload_thread_state, which each hook captures by reference, so that
 * state must outlive the scope. The settings callable is moved into the start hook and called
 * afresh at each start; the default constructor delegates with the run's own state and settings
 * function.
 */
#include "network_adapter/upload_thread_scope.hpp"

#include "preferences/general.hpp"

#include <utility>

namespace network_adapter {

namespace {

upload_thread_hooks hooks_over(upload_thread_state& state, std::function<upload_settings()> settings)
{
	upload_thread_hooks h;
	h.running = [&state] { return upload_thread_running(state); };
	h.start = [&state, settings = std::move(settings)](const std::string& stop_file) {
		start_upload_thread(state, stop_file, settings(), preferences::upload_log());
	};
	h.stop = [&state] { stop_upload_thread(state); };
	h.consent_changed = [&state](bool agreed) { set_upload_consent(state, agreed); };
	return h;
}

} // namespace

upload_thread_scope::upload_thread_scope(upload_thread_state& state, std::function<upload_settings()> settings)
	: hooks_(hooks_over(state, std::move(settings)))
{
}

upload_thread_scope::upload_thread_scope() : upload_thread_scope(upload_state(), &upload_settings_from_game_config) {}

} // namespace network_adapter
