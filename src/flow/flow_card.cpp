/*
 * Builds a new card; all but the ticket counts keep their defaults.
 */
#include "flow/flow_card.h"

namespace vl {

FlowCard FlowCard::new_card(int tickets, int tickets_600) {
    FlowCard card;
    card.tickets = tickets;
    card.tickets_600 = tickets_600;
    return card;
}

}  // namespace vl
