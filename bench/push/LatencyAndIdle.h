#pragma once

class CampusServerDouble;
class MosquittoBroker;

// One record at a time, from its publish to its receipt at the server, through the
// application's push client; beside it a bare libmosquitto subscriber's publish to
// delivery of the same payloads. Medians of 100. Prints one line each.
void printSingleRecordLatency(CampusServerDouble &server, MosquittoBroker &broker);

// A connected client left idle (XINGYUAN_BENCH_IDLE_SECONDS, 10 by default): the push
// thread's wake-ups a second and the process's share of a core. Prints one line.
void printIdleFigures();
