// The questions and messages of a card the server has no user for: take over data kept for the card on the
// server (a data transfer) or register the card as new. Registered as "transfer_done", "transfer_convert",
// "transfer_select", "transfer_wait", "registration_msg" and "registration_select"; the road's first
// screen is transfer_module_first (screens_newcard.h).
#pragma once
