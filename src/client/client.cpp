/*
 * Defines the single shared instances of the client's connection record, level state and
 * fixed-size tables.
 */
#include "client/client.h"

client_link_t cl_link;
client_state_t cl;

clentity_t cl_entities[MAX_EDICTS];
clentity_t cl_static_entities[MAX_STATIC_ENTITIES];
clentity_t cl_temp_entities[MAX_TEMP_ENTITIES];
dynlight_t cl_dlights[MAX_DLIGHTS];
lightstylerec_t cl_lightstyle[MAX_LIGHTSTYLES];
entfrag_t cl_entfrags[MAX_ENTFRAGS];
