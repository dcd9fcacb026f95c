#pragma once

// Sends the player's commands to the network peers as [turn] documents.
// Commands that can never be undone (chat, labels, fired events, advancement
// choices) may go at once; the rest wait until nothing can be undone. Commands
// received from peers are marked sent in the stream and never go back.
// Main thread only; sending goes through the sides' network hooks.

class replay;

class replay_sender
{
public:
	/** Everything @a source holds now counts as considered; commands recorded later are sent. */
	explicit replay_sender(replay& source);
	/** Sends what remains (also while an exception passes). */
	~replay_sender();
	replay_sender(const replay_sender&) = delete;
	replay_sender& operator=(const replay_sender&) = delete;

	/** Sends every unsent command recorded since the last call; with no connection, keeps them for later. */
	void send_all();
	/** Sends the unsent commands that cannot be undone and marks them sent; the others wait for send_all. */
	void send_non_undoable();

	/** Index of the first command send_all has not considered yet. */
	int first_unsent() const { return first_unsent_; }

private:
	replay& source_;
	int first_unsent_;
};
