#!/usr/bin/env python3
"""Writes an OpenRouter-shaped model list of N models (8,000 by default,
about 11.6 MB) for bench/models-bench.sh.
Usage: make-models.py OUTPUT [COUNT]"""
import json
import random
import sys

out = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
rng = random.Random(15)
vendors = ["anthropic", "openai", "google", "mistralai", "meta-llama", "qwen", "deepseek", "cohere",
           "x-ai", "nousresearch", "microsoft", "amazon"]
params_pool = ["tools", "tool_choice", "max_tokens", "temperature", "top_p", "top_k", "stop",
               "frequency_penalty", "presence_penalty", "repetition_penalty", "seed", "min_p",
               "response_format", "structured_outputs", "logit_bias", "logprobs", "top_logprobs",
               "reasoning", "include_reasoning"]
words = ("model context reasoning coding tasks multilingual fast large efficient instruction tuned "
         "vision long documents agents tool use benchmark latency throughput quality safety").split()
data = []
for i in range(count):
    vendor = vendors[i % len(vendors)]
    slug = "model-%d-%s" % (i, rng.choice(["mini", "pro", "turbo", "chat", "instruct", "flash"]))
    params = rng.sample(params_pool, rng.randint(4, 14))
    data.append({
        "id": "%s/%s" % (vendor, slug),
        "canonical_slug": "%s/%s-2025%04d" % (vendor, slug, i % 10000),
        "hugging_face_id": "%s/%s" % (vendor.capitalize(), slug),
        "name": "%s: %s" % (vendor.capitalize(), slug.replace("-", " ").title()),
        "created": 1700000000 + rng.randint(0, 60000000),
        "description": " ".join(rng.choice(words) for _ in range(rng.randint(52, 90))) + ".",
        "context_length": rng.choice([8192, 32768, 131072, 200000, 1048576]),
        "architecture": {
            "modality": "text+image->text",
            "input_modalities": ["text", "image"],
            "output_modalities": ["text"],
            "tokenizer": rng.choice(["Claude", "GPT", "Gemini", "Mistral", "Llama3", "Qwen"]),
            "instruct_type": None,
        },
        "pricing": {
            "prompt": "%.8f" % (rng.random() / 1e5), "completion": "%.8f" % (rng.random() / 1e5),
            "request": "0", "image": "%.6f" % (rng.random() / 1e3), "web_search": "0",
            "internal_reasoning": "0", "input_cache_read": "0.0000003",
        },
        "top_provider": {
            "context_length": 131072, "max_completion_tokens": rng.choice([4096, 8192, 16384, None]),
            "is_moderated": rng.choice([True, False]),
        },
        "per_request_limits": None,
        "supported_parameters": params,
        "default_parameters": {"temperature": None, "top_p": None, "frequency_penalty": None},
    })
with open(out, "w") as f:
    json.dump({"data": data}, f, separators=(",", ":"))
