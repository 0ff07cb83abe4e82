// The timed polls run from the host frame, and the server search ("slist") built on them: a
// send poll that asks the drivers to broadcast and a print poll that collects the answers.
#include "net/net.h"

#include "core/console.h"

namespace {

constexpr double kSendWindow = 0.5;    // the send poll repeats while the search is this young
constexpr double kResendDelay = 0.75;  // between two rounds of questions
constexpr double kPrintDelay = 0.1;    // between two looks at the answers
constexpr double kSearchLength = 1.5;  // the print poll ends the search at this age

net_poll* poll_list = nullptr;  // sorted by next time

double search_start = 0;
int listings_shown = 0;

void SearchSend(void*);
void SearchPrint(void*);
net_poll search_send_poll = {nullptr, 0, SearchSend, nullptr};
net_poll search_print_poll = {nullptr, 0, SearchPrint, nullptr};

// The polls whose time had come when the running NET_RunPolls began; not yet run.
net_poll* due_list = nullptr;

bool UnlinkFrom(net_poll*& list, net_poll& poll) {
    for (net_poll** link = &list; *link; link = &(*link)->next) {
        if (*link == &poll) {
            *link = poll.next;
            poll.next = nullptr;
            return true;
        }
    }
    return false;
}

void InsertByTime(net_poll& poll) {
    net_poll** link = &poll_list;
    while (*link && (*link)->next_time < poll.next_time) link = &(*link)->next;
    poll.next = *link;
    *link = &poll;
}

// Puts back what a run left unrun (when a poll's procedure threw).
struct UnrunReturner {
    ~UnrunReturner() {
        while (net_poll* poll = due_list) {
            due_list = poll->next;
            InsertByTime(*poll);
        }
    }
};

void PrintHeader() {
    Con_Write("Server          Map             Users\n");
    Con_Write("--------------- --------------- -----\n");
    listings_shown = 0;
}

void PrintNewListings() {
    for (; listings_shown < net.listing_count && listings_shown < kMaxServerListings; ++listings_shown) {
        const server_listing& listing = net.listings[listings_shown];
        if (listing.max_users)
            Con_Write("%-15.15s %-15.15s %2u/%2u\n", listing.name, listing.map,
                      static_cast<unsigned>(listing.users), static_cast<unsigned>(listing.max_users));
        else
            Con_Write("%-15.15s %-15.15s\n", listing.name, listing.map);
    }
}

void PrintTrailer() {
    if (net.listing_count)
        Con_Write("== end list ==\n\n");
    else
        Con_Write("No Korva servers found.\n\n");
}

// Every initialized driver that takes part in the search: FindHosts (send first).
void AskDrivers(bool send_first) {
    for (net.driverlevel = 0; net.driverlevel < net_numdrivers; ++net.driverlevel) {
        if (net.driverlevel == kLoopbackDriver && !net.slist_local) continue;
        if (!net_drivers[net.driverlevel].initialized) continue;
        net_drivers[net.driverlevel].FindHosts(send_first);
    }
}

void SearchSend(void*) {
    AskDrivers(true);
    if (NET_RefreshTime() - search_start < kSendWindow) NET_SchedulePoll(search_send_poll, kResendDelay);
}

void SearchPrint(void*) {
    AskDrivers(false);
    if (!net.slist_silent) PrintNewListings();
    if (NET_RefreshTime() - search_start < kSearchLength) {
        NET_SchedulePoll(search_print_poll, kPrintDelay);
        return;
    }
    if (!net.slist_silent) PrintTrailer();
    net.slist_in_progress = false;
    net.slist_silent = false;
    net.slist_local = true;
}

}  // namespace

void NET_SchedulePoll(net_poll& poll, double delay) {
    // A poll linked twice would tie the lists into a loop: a waiting one moves.
    if (!UnlinkFrom(poll_list, poll)) UnlinkFrom(due_list, poll);
    poll.next_time = NET_RefreshTime() + delay;
    InsertByTime(poll);
}

void NET_RunPolls() {
    // The polls due now are taken off first, so that one scheduling itself again runs next time
    // however still the clock stands.
    const double now = NET_RefreshTime();
    net_poll** end = &poll_list;
    while (*end && (*end)->next_time <= now) end = &(*end)->next;
    if (end == &poll_list) return;
    due_list = poll_list;
    poll_list = *end;
    *end = nullptr;
    UnrunReturner returner;
    while (net_poll* poll = due_list) {
        due_list = poll->next;
        poll->next = nullptr;
        poll->procedure(poll->argument);
    }
}

void NET_ServerListCmd() {
    if (net.slist_in_progress) return;
    if (!net.slist_silent) {
        Con_Write("Looking for Korva servers...\n");
        PrintHeader();
    }
    net.slist_in_progress = true;
    search_start = NET_RefreshTime();
    NET_SchedulePoll(search_send_poll, 0.0);
    NET_SchedulePoll(search_print_poll, kPrintDelay);
    net.listing_count = 0;
}

void NET_PrintServerList() {
    PrintHeader();
    PrintNewListings();
    PrintTrailer();
}
