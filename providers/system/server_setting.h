// The PretendToBeAServer setting, read afresh on every call.
#pragma once

// 1 when the setting is on in either of the agent's two keys, else 0.
int QueryPretendToBeAServer();
